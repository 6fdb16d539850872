#include "link/excel/excelthread.h"

#include <windows.h>

#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/error.h"
#include "link/excel/automation.h"
#include "link/excel/excelsession.h"

namespace rankora {

struct ExcelThread::State {
    State()
        : wake(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          ended(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~State() {
        if (wake != nullptr) ::CloseHandle(wake);
        if (ended != nullptr) ::CloseHandle(ended);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::mutex mutex;
    std::deque<Task> tasks;
    bool stopping = false;
    HANDLE wake;   // a task was posted, or the thread is to end
    HANDLE ended;  // the thread has let go of Excel and COM
};

ExcelThread::ExcelThread() : state_(std::make_shared<State>()) {
    if (state_->wake == nullptr || state_->ended == nullptr)
        throw Error("The link's thread for Excel could not be made: Windows gave no event");
    std::thread([state = state_] { serve(state); }).detach();
}

ExcelThread::~ExcelThread() {
    if (abandoned_) return;
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
    }
    ::SetEvent(state_->wake);
    constexpr DWORD kLettingGoMilliseconds = 5000;
    ::WaitForSingleObject(state_->ended, kLettingGoMilliseconds);
}

void ExcelThread::post(Task task) {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
    }
    ::SetEvent(state_->wake);
}

void ExcelThread::abandon() {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
        state_->tasks.clear();
    }
    abandoned_ = true;
    ::SetEvent(state_->wake);
}

void ExcelThread::serve(const std::shared_ptr<State>& state) {
    std::optional<automation::ComThread> com;
    {
        ExcelSession session;
        try {
            com.emplace();
        } catch (...) {
            session.setBroken(std::current_exception());
        }
        for (;;) {
            // A single-threaded apartment takes COM's messages while it waits.
            ::MsgWaitForMultipleObjects(1, &state->wake, FALSE, INFINITE, QS_ALLINPUT);
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            for (;;) {
                Task task;
                {
                    const std::lock_guard<std::mutex> lock(state->mutex);
                    if (state->tasks.empty()) break;
                    task = std::move(state->tasks.front());
                    state->tasks.pop_front();
                }
                try {
                    task(session);
                } catch (...) {
                    // A task keeps its own failure for its caller.
                }
            }
            const std::lock_guard<std::mutex> lock(state->mutex);
            if (state->stopping) break;
        }
    }  // the session lets go of Excel here, on its own thread
    com.reset();
    ::SetEvent(state->ended);
}

}  // namespace rankora
