#pragma once

// The thread the Excel link talks to Excel from. Excel is a program of its
// own that may take long to answer a call it has accepted (a macro's message
// box, a long recalculation): the call then holds up this thread, not the
// window's, which waits as it chooses and may stop waiting. The thread is
// COM's single-threaded apartment with the busy filter (automation::ComThread)
// and holds the ExcelSession; the backend hands it one task at a time.

#include <functional>
#include <memory>

namespace rankora {

class ExcelSession;

class ExcelThread {
  public:
    using Task = std::function<void(ExcelSession&)>;

    // Starts the thread.
    ExcelThread();
    // Ends the thread once its task is done and waits a few seconds for it
    // (it lets go of Excel first, which may take that long when Excel does
    // not answer); the program does not wait for one that was abandoned.
    ~ExcelThread();
    ExcelThread(const ExcelThread&) = delete;
    ExcelThread& operator=(const ExcelThread&) = delete;

    // Runs the task there, after those posted before it. A task owns what it
    // uses: once abandoned, the thread may run it after its caller is gone.
    void post(Task task);
    // Gives the thread up: it finishes the task it is running, whenever Excel
    // answers, runs no other and ends.
    void abandon();

  private:
    struct State;
    static void serve(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    bool abandoned_ = false;
};

}  // namespace rankora
