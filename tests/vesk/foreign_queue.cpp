// Another user's program for the hand-off tests: creates the message queue
// of a key with the mode given and leaves one type-1 message in it.
// usage: vesk_foreign_queue <key> <octal mode> <text>; prints the queue id.
#include <sys/ipc.h>
#include <sys/msg.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[])
{
  if (argc != 4)
    return 2;
  const key_t key = static_cast<key_t>(std::strtol(argv[1], nullptr, 10));
  const int mode = static_cast<int>(std::strtol(argv[2], nullptr, 8));
  const int qid = ::msgget(key, IPC_CREAT | IPC_EXCL | mode);
  if (qid == -1) {
    std::fprintf(stderr, "msgget: %s\n", std::strerror(errno));
    return 1;
  }
  struct {
    long mtype;
    char mtext[512];
  } msg{};
  msg.mtype = 1;
  std::snprintf(msg.mtext, sizeof(msg.mtext), "%s", argv[3]);
  if (::msgsnd(qid, &msg, std::strlen(msg.mtext) + 1, IPC_NOWAIT) == -1) {
    std::fprintf(stderr, "msgsnd: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("%d\n", qid);
  return 0;
}
