// For a test that interposes pthread_create: the one it forwards to. Under a
// sanitizer that is the sanitizer's, which must see every thread; otherwise
// the C library's.
#ifndef ORVEX_TEST_NEXT_PTHREAD_CREATE_H
#define ORVEX_TEST_NEXT_PTHREAD_CREATE_H

#include <dlfcn.h>
#include <pthread.h>

namespace orvex_test {

using PthreadCreateFn = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

inline PthreadCreateFn NextPthreadCreate()
{
    static const PthreadCreateFn next = [] {
        void *sym = dlsym(RTLD_DEFAULT, "__interceptor_pthread_create");
        if (sym == nullptr) {
            sym = dlsym(RTLD_NEXT, "pthread_create");
        }
        return reinterpret_cast<PthreadCreateFn>(sym);
    }();
    return next;
}

}  // namespace orvex_test

#endif
