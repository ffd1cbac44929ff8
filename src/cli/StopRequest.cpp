/*
 * Keeps the first stop signal and passes a stop to the watched job, under one mutex. Begin starts
 * a run only if no signal has come yet.
 */
#include "cli/StopRequest.h"

#include "merge/JobState.h"

namespace tavisk::cli {

namespace {

void Stop(JobState& job)
{
    job.stopRequested = 1;
    job.abortRequested = 1;
}

} // namespace

bool StopRequest::Request(int signal)
{
    std::lock_guard lock(m_mutex);
    int none = 0;
    // Only the first signal is kept.
    m_signal.compare_exchange_strong(none, signal);
    if (m_job)
        Stop(*m_job);
    return m_begun;
}

bool StopRequest::Begin()
{
    std::lock_guard lock(m_mutex);
    m_begun = m_signal.load() == 0;
    return m_begun;
}

void StopRequest::Watch(JobState* job)
{
    std::lock_guard lock(m_mutex);
    m_job = job;
    // A job watched after a signal is stopped at once.
    if (m_job && m_signal.load() != 0)
        Stop(*m_job);
}

} // namespace tavisk::cli
