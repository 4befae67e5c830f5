#include "laser/KX_BurnTrace.h"

#include "jobs/KX_JobArray.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHundredthDegree = kPi / 18000.0;

} // namespace

void KX_BurnTrace::Begin(int32_t x, int32_t y) {
    const Point start = m_path.empty() ? Point{x, y} : Point{m_path.back().x, m_path.back().y};
    Clear();
    m_path.push_back(start);
    m_standing = Point{x, y};
}

void KX_BurnTrace::Clear() {
    m_path.clear();
    m_contentBegin.clear();
    m_contentEnd.clear();
    m_end.clear();
    m_sent.clear();
    m_reached.reset();
    m_standing.reset();
    m_held = false;
    m_doubtBefore.reset();
    m_doubtAt.reset();
}

void KX_BurnTrace::MoveTo(int32_t x, int32_t y) {
    m_path.push_back(Point{x, y});
}

void KX_BurnTrace::LineTravel(Travel travel, int32_t steps) {
    const auto from = LastPoint();
    if (!from)
        return;
    int64_t x = from->first, y = from->second;
    switch (travel) {
    case Travel::A:
        x -= steps;
        break;
    case Travel::B:
        x += steps;
        break;
    case Travel::C:
        y -= steps;
        break;
    case Travel::D:
        y += steps;
        break;
    }
    // The engraver does not travel below its origin.
    MoveTo(int32_t(std::max<int64_t>(x, 0)), int32_t(std::max<int64_t>(y, 0)));
}

void KX_BurnTrace::ArcAbout(int32_t cx, int32_t cy, int32_t angle) {
    const auto from = LastPoint();
    if (!from)
        return;
    const double a = angle * kHundredthDegree;
    const double dx = double(from->first) - cx, dy = double(from->second) - cy;
    Point p;
    p.x = int32_t(std::lround(cx + dx * std::cos(a) - dy * std::sin(a)));
    p.y = int32_t(std::lround(cy + dx * std::sin(a) + dy * std::cos(a)));
    p.arc = true;
    p.cx = cx;
    p.cy = cy;
    p.sweep = a;
    m_path.push_back(p);
}

std::optional<std::pair<int32_t, int32_t>> KX_BurnTrace::LastPoint() const {
    if (m_path.empty())
        return std::nullopt;
    return std::make_pair(m_path.back().x, m_path.back().y);
}

void KX_BurnTrace::NoteJob(const KX_Job* job) {
    if (m_path.empty())
        return;
    // The content just written is the travel to the last point.
    m_contentBegin.try_emplace(job, m_path.size() >= 2 ? m_path.size() - 2 : 0);
    m_contentEnd[job] = m_path.size() - 1;
}

void KX_BurnTrace::EndJob(const KX_Job* job) {
    if (m_end.count(job))
        return;
    const auto content = m_contentEnd.find(job);
    m_end[job] = content != m_contentEnd.end() ? content->second
                 : m_path.empty()              ? 0
                                               : m_path.size() - 1;
}

void KX_BurnTrace::Forget(const KX_JobArray& jobs) {
    for (int i = 0; i < jobs.GetSize(); ++i) {
        m_contentBegin.erase(jobs.GetAt(i));
        m_contentEnd.erase(jobs.GetAt(i));
        m_end.erase(jobs.GetAt(i));
    }
}

void KX_BurnTrace::Sent(uint32_t block) {
    m_sent.emplace_back(block, m_path.size());
}

size_t KX_BurnTrace::SentBy(uint32_t block) const {
    // The starting point was the head's before the run.
    size_t count = std::min<size_t>(1, m_path.size());
    for (const auto& [sent, points] : m_sent)
        if (block == 0 || sent <= block)
            count = std::max(count, points);
    return count;
}

bool KX_BurnTrace::At(const Point& p, double x, double y) const {
    return std::abs(x - p.x) <= kToleranceSteps && std::abs(y - p.y) <= kToleranceSteps;
}

bool KX_BurnTrace::Between(size_t i, double x, double y) const {
    const Point& a = m_path[i];
    const Point& b = m_path[i + 1];
    if (At(a, x, y) || At(b, x, y))
        return false;
    if (b.arc) {
        const double radius = std::hypot(a.x - b.cx, a.y - b.cy);
        if (std::abs(std::hypot(x - b.cx, y - b.cy) - radius) > kToleranceSteps)
            return false;
        if (std::abs(b.sweep) >= 2 * kPi)
            return true;
        const double from = std::atan2(a.y - b.cy, a.x - b.cx);
        const double to = std::atan2(y - b.cy, x - b.cx);
        const double turned = b.sweep > 0 ? to - from : from - to;
        const double slack = radius > 0 ? kToleranceSteps / radius : 2 * kPi;
        return std::fmod(turned + 4 * kPi, 2 * kPi) <= std::abs(b.sweep) + slack;
    }
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double length2 = dx * dx + dy * dy;
    if (length2 == 0)
        return false;
    const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / length2, 0.0, 1.0);
    return std::hypot(a.x + t * dx - x, a.y + t * dy - y) <= kToleranceSteps;
}

void KX_BurnTrace::Follow(uint32_t x, uint32_t y, uint32_t block) {
    if (m_held)
        return;
    size_t limit = SentBy(block);
    const double px = x, py = y;
    if (m_doubtBefore) {
        // Still where it read the start key again: it may stand there stopped.
        if (m_doubtAt && At(*m_doubtAt, px, py))
            return;
        limit = std::min(limit, *m_doubtBefore);
    }
    // Still where it stood as the run began: at most at the run's start, never further on.
    if (m_standing && At(*m_standing, px, py)) {
        if (!m_reached && !m_path.empty() && At(m_path.front(), px, py))
            m_reached = 0;
        return;
    }
    m_standing.reset();
    const size_t from = m_reached.value_or(0);
    for (size_t j = from; j < limit; ++j) {
        // In doubt, the place it was known at tells nothing: it may have come back to it.
        const bool known = m_doubtBefore && j == from && At(m_path[j], px, py);
        if (!known && (At(m_path[j], px, py) || (j + 1 < limit && Between(j, px, py)))) {
            m_reached = j;
            // Seen going on short of the frame's data: it kept what it had.
            m_doubtBefore.reset();
            m_doubtAt.reset();
            return;
        }
    }
}

void KX_BurnTrace::Doubt(uint32_t x, uint32_t y, uint32_t begun) {
    if (m_held)
        return;
    // It answered that frame as it took it, before anything of its data was burnt: stopped or
    // not, it came to where it read the key going on with what it had. Back where the run's path
    // began, it may have gone there stopped, and the place tells nothing.
    if (m_path.empty() || !At(m_path.front(), x, y))
        Follow(x, y, begun);
    size_t before = 0;
    for (const auto& [sent, points] : m_sent)
        if (sent < begun)
            before = std::max(before, points);
    // Already in the blocks that frame may belong to: its place tells the two apart no more.
    if (m_reached.value_or(0) + 1 >= before)
        return;
    m_doubtBefore = before;
    m_doubtAt = Point{int32_t(x), int32_t(y)};
}

void KX_BurnTrace::ReachedTheEnd() {
    const size_t sent = SentBy(0);
    if (sent == 0)
        return;
    m_reached = std::max(m_reached.value_or(0), sent - 1);
    m_standing.reset();
}

bool KX_BurnTrace::StandsShortOf(uint32_t x, uint32_t y, uint32_t begun) const {
    size_t taken = 0;
    for (const auto& [sent, points] : m_sent)
        if (sent < begun)
            taken = std::max(taken, points);
    // A place further on may be crossed again (passes, layers): only the place it began from,
    // never left since, tells that it burnt nothing.
    return !m_held && taken >= 2 && m_standing && At(*m_standing, x, y);
}

bool KX_BurnTrace::IsBurntWhole(const KX_Job* job) const {
    const auto end = EndOf(job);
    return end && m_reached && *m_reached >= *end;
}

double KX_BurnTrace::BurntShare(const KX_Job* job) const {
    if (IsBurntWhole(job))
        return 1;
    const auto begin = m_contentBegin.find(job);
    if (begin == m_contentBegin.end() || !m_reached || *m_reached <= begin->second)
        return 0;
    const auto end = EndOf(job);
    const size_t last = end ? *end : m_contentEnd.at(job);
    if (last <= begin->second)
        return 0;
    return std::min(1.0, double(*m_reached - begin->second) / double(last - begin->second));
}

std::optional<size_t> KX_BurnTrace::EndOf(const KX_Job* job) const {
    const auto found = m_end.find(job);
    if (found == m_end.end())
        return std::nullopt;
    return found->second;
}
