#pragma once
// A stop of the command-line run asked for from outside the merge (the program
// was interrupted), on any thread. It only asks: the merge ends at its next
// point where that is safe, and the run's own thread cleans up after it.

#include <atomic>
#include <mutex>

namespace tavisk {
struct JobState;
}

namespace tavisk::cli {

class StopRequest {
public:
    // Asks for the stop, giving the number of the signal that asked; the job
    // being merged, if any, is told at once. Any thread; the first number stays.
    // False when the run had not begun its work (see Begin), which it then never
    // does: nothing is there to clean up, and the process may end at once.
    bool Request(int signal);
    // The run is about to make its first file or folder: false when a stop was
    // asked for before, and then the run must not begin.
    bool Begin();
    // The signal that asked for the stop; 0 while none did.
    int Signal() const { return m_signal.load(); }
    // The job being merged from now on (null: none any more). A job watched
    // after the stop was asked for is stopped at once.
    void Watch(JobState* job);

private:
    std::mutex m_mutex;
    std::atomic<int> m_signal{0};
    JobState* m_job = nullptr;
    bool m_begun = false;
};

} // namespace tavisk::cli
