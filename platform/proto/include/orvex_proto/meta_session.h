// Session message of the camera framework's message library (stand-in).
// Sessions only construct it without an arena and destroy it.
#ifndef ORVEX_PROTO_META_SESSION_H
#define ORVEX_PROTO_META_SESSION_H

#define ORVEX_PROTO_API __attribute__((visibility("default")))

namespace orvex {

class Arena;

class ORVEX_PROTO_API MetaSession {
public:
    MetaSession();
    explicit MetaSession(Arena *arena);
    virtual ~MetaSession();
    MetaSession(const MetaSession &) = delete;
    MetaSession &operator=(const MetaSession &) = delete;

    Arena *GetArena() const { return arena; }

    // Messages alive in the process; lets tests see that every session
    // destroyed its message exactly once.
    static long LiveCount();

private:
    Arena *arena = nullptr;
};

}  // namespace orvex

#endif
