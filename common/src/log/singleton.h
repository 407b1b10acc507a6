// One process-wide instance of T, built thread-safely on first use and
// destroyed at exit.
#ifndef ORVEX_VXC_SINGLETON_H
#define ORVEX_VXC_SINGLETON_H

namespace VXC {

template <typename T>
class Singleton {
public:
    static T &Get()
    {
        static T instance;
        return instance;
    }
    Singleton() = delete;
};

}  // namespace VXC

#endif
