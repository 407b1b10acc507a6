// A thread's "inside this section" flag, set for a scope.
#ifndef ORVEX_SCOPED_FLAG_H
#define ORVEX_SCOPED_FLAG_H

// Sets the flag and gives it back its earlier value at the end of the scope,
// so that a nested scope leaves the outer one marked.
class ScopedFlag {
public:
    explicit ScopedFlag(bool &flag) : flag(flag), outer(flag) { flag = true; }
    ~ScopedFlag() { flag = outer; }
    ScopedFlag(const ScopedFlag &) = delete;
    ScopedFlag &operator=(const ScopedFlag &) = delete;

private:
    bool &flag;
    bool outer;
};

#endif
