#pragma once

#include <mutex>

// Clang's thread-safety attributes, so that its analysis (-Wthread-safety) checks that what a lock guards is only
// reached under it. Other compilers see nothing: there the attributes are comments that the lint step's clang checks.
#if defined(__clang__)
#define TAVREL_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define TAVREL_THREAD_ATTRIBUTE(x)
#endif

#define TAVREL_CAPABILITY(name) TAVREL_THREAD_ATTRIBUTE(capability(name))
#define TAVREL_SCOPED_CAPABILITY TAVREL_THREAD_ATTRIBUTE(scoped_lockable)
#define TAVREL_GUARDED_BY(lock) TAVREL_THREAD_ATTRIBUTE(guarded_by(lock))
#define TAVREL_REQUIRES(...) TAVREL_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define TAVREL_ACQUIRE(...) TAVREL_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define TAVREL_RELEASE(...) TAVREL_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TAVREL_EXCLUDES(...) TAVREL_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define TAVREL_RETURN_CAPABILITY(lock) TAVREL_THREAD_ATTRIBUTE(lock_returned(lock))
// For the rare function whose locking the analysis cannot follow; say why beside it.
#define TAVREL_NO_THREAD_SAFETY_ANALYSIS TAVREL_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace tavrel {

// std::mutex as the analysis knows a lock: the standard library's own carries no attributes.
class TAVREL_CAPABILITY("mutex") Mutex {
 public:
  void lock() TAVREL_ACQUIRE() { mutex_.lock(); }
  void unlock() TAVREL_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds a Mutex for its scope.
class TAVREL_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) TAVREL_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() TAVREL_RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace tavrel
