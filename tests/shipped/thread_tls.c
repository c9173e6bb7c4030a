/*
 * Eight threads of one i386 process, each taking signals and checking after
 * every return from its handler that its thread-local storage is still its
 * own. glibc reaches that storage through %gs, whose descriptor
 * set_thread_area wrote; returning from a signal handler reloads %gs. Under
 * an emulator that keeps one descriptor table for all threads, the reload
 * gives a thread the base of the newest one: the check fails, or the
 * process dies on a foreign thread pointer.
 *
 * Each thread counts its failed checks in its own slot of a global array,
 * found through the argument it was started with, never through its thread
 * pointer: a thread whose %gs is another's would hand a result passed back
 * through pthread_exit to that other thread's descriptor, where the last
 * thread to end overwrites the rest, so a total gathered by pthread_join
 * could read 0 under the fault.
 *
 * Prints "done bad=N" and exits 0 only when N is 0.
 */
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kThreads = 8, kSignalsPerThread = 2000 };

static __thread volatile int tlsIndex = -1;
static pthread_barrier_t allStarted;
static volatile sig_atomic_t handled;
static long badChecks[kThreads];

static void OnSignal(int signo) {
  (void)signo;
  handled = handled + 1;
}

static void *Run(void *arg) {
  const int index = (int)(long)arg;

  tlsIndex = index;
  /* Every thread exists, and has written its descriptor, before any check. */
  pthread_barrier_wait(&allStarted);
  for (int i = 0; i < kSignalsPerThread; ++i) {
    syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), SIGUSR1);
    if (tlsIndex != index) {
      ++badChecks[index];
    }
  }
  return NULL;
}

int main(void) {
  pthread_t threads[kThreads];
  long bad = 0;
  struct sigaction action = {0};

  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGUSR1, &action, NULL) != 0 || pthread_barrier_init(&allStarted, NULL, kThreads) != 0) {
    perror("set-up");
    return 2;
  }
  for (long i = 0; i < kThreads; ++i) {
    if (pthread_create(&threads[i], NULL, Run, (void *)i) != 0) {
      perror("pthread_create");
      return 2;
    }
  }
  for (int i = 0; i < kThreads; ++i) {
    pthread_join(threads[i], NULL);
    bad += badChecks[i];
  }
  printf("done bad=%ld\n", bad);
  return bad == 0 ? 0 : 1;
}
