#pragma once

#include <list>
#include <string>

// A place in a typed list: empty, or the element it designates. Positions stay valid while
// other elements are added or removed; a position is only used with the list that gave it.
template <class T> class KX_TypedPosition {
public:
    KX_TypedPosition() = default;
    bool IsEmpty() const { return !m_valid; }
    friend bool operator==(const KX_TypedPosition& a, const KX_TypedPosition& b) {
        return a.m_valid == b.m_valid && (!a.m_valid || a.m_it == b.m_it);
    }

private:
    template <class> friend class KX_TypedList;
    explicit KX_TypedPosition(typename std::list<T>::iterator it) : m_it(it), m_valid(true) {}

    typename std::list<T>::iterator m_it{};
    bool m_valid = false;
};

// The family of ordered lists that keep copies of their elements, one per element type, all
// with the same virtual interface. Indices run from 1 to the count.
template <class T> class KX_TypedList {
public:
    using Position = KX_TypedPosition<T>;

    KX_TypedList() = default;
    KX_TypedList(const KX_TypedList& other) { Assign(other); }
    KX_TypedList& operator=(const KX_TypedList& other) {
        Assign(other);
        return *this;
    }
    virtual ~KX_TypedList() = default;

    virtual Position AddTail(const T& element) {
        m_list.push_back(element);
        return Position(std::prev(m_list.end()));
    }
    virtual Position AddHead(const T& element) {
        m_list.push_front(element);
        return Position(m_list.begin());
    }
    // An empty position inserts at the head.
    virtual Position InsertBefore(const Position& pos, const T& element) {
        if (!IsValid(pos))
            return AddHead(element);
        return Position(m_list.insert(pos.m_it, element));
    }
    // Before the element with that index; an index outside 1 to the count inserts at the head.
    virtual Position InsertAt(int index, const T& element) {
        return InsertBefore(FindPosition(index), element);
    }
    virtual void RemoveAll() { m_list.clear(); }
    virtual void RemoveAtIndex(int index) { RemoveAt(FindPosition(index)); }
    virtual void RemoveAt(const Position& pos) {
        if (IsValid(pos))
            m_list.erase(pos.m_it);
    }
    virtual void SetAt(const Position& pos, const T& element) { *pos.m_it = element; }
    // The callers keep to indices 1 to the count and to valid positions.
    virtual T& GetAtIndex(int index) { return *FindPosition(index).m_it; }
    virtual const T& GetAtIndex(int index) const { return *FindPosition(index).m_it; }
    virtual T& GetAt(const Position& pos) { return *pos.m_it; }
    virtual const T& GetAt(const Position& pos) const { return *pos.m_it; }
    virtual Position GetHeadPosition(Position& pos) const {
        pos = m_list.empty() ? Position() : Position(Mutable().begin());
        return pos;
    }
    virtual Position GetTailPosition(Position& pos) const {
        pos = m_list.empty() ? Position() : Position(std::prev(Mutable().end()));
        return pos;
    }
    virtual void GetPrev(Position& pos) const {
        if (!IsValid(pos))
            return;
        pos = pos.m_it == Mutable().begin() ? Position() : Position(std::prev(pos.m_it));
    }
    virtual void GetNext(Position& pos) const {
        if (!IsValid(pos))
            return;
        auto next = std::next(pos.m_it);
        pos = next == Mutable().end() ? Position() : Position(next);
    }
    virtual bool IsValid(const Position& pos) const { return !pos.IsEmpty(); }

    int GetCount() const { return static_cast<int>(m_list.size()); }
    // index - 1 steps from the head; empty outside 1 to the count.
    Position FindPosition(int index) const {
        if (index < 1 || index > GetCount())
            return Position();
        return Position(std::next(Mutable().begin(), index - 1));
    }
    void Assign(const KX_TypedList& other) {
        if (&other == this)
            return;
        RemoveAll();
        Position pos;
        for (other.GetHeadPosition(pos); other.IsValid(pos); other.GetNext(pos))
            AddTail(other.GetAt(pos));
    }

private:
    // Positions hand out writable access, as the list's positions do.
    std::list<T>& Mutable() const { return const_cast<std::list<T>&>(m_list); }

    std::list<T> m_list;
};

// Walks any list of the family through its interface.
template <class T> class KX_TypedListIterator {
public:
    using Position = KX_TypedPosition<T>;

    void SetList(KX_TypedList<T>& list) {
        m_list = &list;
        m_pos = Position();
    }
    void First() { m_list->GetHeadPosition(m_pos); }
    void Next() { m_list->GetNext(m_pos); }
    void Prev() { m_list->GetPrev(m_pos); }
    bool IsValid() const { return m_list && m_list->IsValid(m_pos); }
    Position& GetPosition() { return m_pos; }
    T& Current() { return m_list->GetAt(m_pos); }

private:
    Position m_pos;
    KX_TypedList<T>* m_list = nullptr;
};

// The family member for byte strings (file lists, value lists).
using KX_StringList = KX_TypedList<std::string>;
extern template class KX_TypedList<std::string>;
