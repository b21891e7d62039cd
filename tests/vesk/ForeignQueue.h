// A message queue of another user for the hand-off tests: the test acts as
// user nobody for a moment (which needs root), creates the queue of a key
// with the mode given and leaves one type-1 message in it.
#ifndef VESK_FOREIGN_QUEUE_H
#define VESK_FOREIGN_QUEUE_H

#include <sys/ipc.h>
#include <sys/msg.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Unprivileged.h"

namespace vesktest
{

// The queue of key with mode, made by user nobody, holding the message
// text. qid gets its id; skip says why it cannot be made here, error why
// making it failed. The destructor removes the queue.
struct ForeignQueue {
  ForeignQueue(int key, int mode, const std::string& text)
  {
    if (!unprivileged::IsRoot()) {
      skip = "a queue of another user is made as user nobody, which needs root";
      return;
    }
    {
      unprivileged::Scope nobody;
      qid = ::msgget(static_cast<key_t>(key), IPC_CREAT | IPC_EXCL | mode);
      if (qid == -1) {
        error = std::string("msgget: ") + std::strerror(errno);
        return;
      }
      struct {
        long mtype;
        char mtext[512];
      } msg{};
      msg.mtype = 1;
      std::snprintf(msg.mtext, sizeof(msg.mtext), "%s", text.c_str());
      if (::msgsnd(qid, &msg, std::strlen(msg.mtext) + 1, IPC_NOWAIT) == -1)
        error = std::string("msgsnd: ") + std::strerror(errno);
    }
    msqid_ds ds{};
    if (error.empty() && (::msgctl(qid, IPC_STAT, &ds) != 0 || ds.msg_perm.uid != unprivileged::Uid()))
      error = "the queue " + std::to_string(qid) + " is not user nobody's";
  }
  ~ForeignQueue()
  {
    if (qid >= 0)
      ::msgctl(qid, IPC_RMID, nullptr);
  }
  ForeignQueue(const ForeignQueue&) = delete;
  ForeignQueue& operator=(const ForeignQueue&) = delete;
  // messages waiting in the queue, -1 when it is gone
  long Waiting() const
  {
    msqid_ds ds{};
    return ::msgctl(qid, IPC_STAT, &ds) == 0 ? long(ds.msg_qnum) : -1;
  }

  int qid = -1;
  std::string skip, error;
};

} // namespace vesktest

#endif
