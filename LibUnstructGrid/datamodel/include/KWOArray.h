#pragma once

// Growable pointer lists of the data model, in layers:
//   KWOArray       storage only: buffer, count, capacity, growth step;
//   KWAEX          adds ownership (an element policy) and an owner pointer
//                  (a parent policy); disposes of its elements when destroyed;
//   KWAIP, KWAINP  the owning levels the named lists derive from;
//   KWTemplateINPArray_NRP  owning list of plain records that it deletes,
//                  with lookups by record ID.
//
// Shrinking a list never disposes of the entries beyond the new count: the
// owning levels do that in their own removal operations.

#include "KWRefCountClass.h"

#include <climits>
#include <cstring>
#include <new>

template <class T, class ARG = T>
class KWOArray {
public:
    KWOArray() : m_pData(nullptr), m_iCount(0), m_iCapacity(0), m_iGrowBy(0) {}
    ~KWOArray() { Free(); }

    // Lists hold raw pointers whose ownership a copy could not share.
    KWOArray(const KWOArray&) = delete;
    KWOArray& operator=(const KWOArray&) = delete;

    int GetSize() const { return m_iCount; }
    int GetCapacity() const { return m_iCapacity; }
    int GetGrowBy() const { return m_iGrowBy; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }

    // No range check.
    T& operator[](int i) { return m_pData[i]; }
    const T& operator[](int i) const { return m_pData[i]; }
    T GetAt(int i) const { return m_pData[i]; }

    // growthStep -1 keeps the stored step (0 = automatic). Entries newly
    // covered are null; false only for a negative size.
    bool SetSize(int n, int growthStep = -1)
    {
        if (n < 0)
            return false;
        if (growthStep != -1)
            m_iGrowBy = growthStep < 0 ? 0 : growthStep;
        if (n == 0) {
            Free();
            return true;
        }
        if (!m_pData) {
            m_pData = new T[n]();
            m_iCount = m_iCapacity = n;
            return true;
        }
        if (n <= m_iCapacity) {
            for (int i = m_iCount; i < n; ++i)
                m_pData[i] = nullptr;
            m_iCount = n;
            return true;
        }
        // Automatic growth adds an eighth of the count, at least 4; without an
        // upper limit, so that appends stay amortised constant time.
        long long step = m_iGrowBy;
        if (step == 0) {
            step = m_iCount / 8;
            if (step < 4)
                step = 4;
        }
        long long capacity = static_cast<long long>(m_iCapacity) + step;
        if (capacity < n)
            capacity = n;
        if (capacity > INT_MAX)
            capacity = INT_MAX;
        T* buffer = new T[static_cast<size_t>(capacity)]();
        std::memcpy(static_cast<void*>(buffer), m_pData, sizeof(T) * static_cast<size_t>(m_iCount));
        delete[] m_pData;
        m_pData = buffer;
        m_iCapacity = static_cast<int>(capacity);
        m_iCount = n;
        return true;
    }

    // Stores element at index, growing to index + 1 entries when needed. The
    // pointer stored there before is overwritten, not disposed of.
    bool SetAtGrow(int index, ARG element)
    {
        if (index < 0)
            return false;
        if (index >= m_iCount && !SetSize(index + 1))
            return false;
        m_pData[index] = element;
        return true;
    }

    // Appends; returns the new position.
    int Add(ARG element)
    {
        const int index = m_iCount;
        if (index == INT_MAX)
            throw std::bad_alloc();
        SetSize(index + 1);
        m_pData[index] = element;
        return index;
    }

    // Takes the entry at index out of the list without disposing of it; the
    // later entries move down. Null for an index outside the list.
    T Detach(int index)
    {
        if (index < 0 || index >= m_iCount)
            return nullptr;
        T element = m_pData[index];
        std::memmove(static_cast<void*>(m_pData + index), m_pData + index + 1,
                     sizeof(T) * static_cast<size_t>(m_iCount - index - 1));
        m_pData[--m_iCount] = nullptr;
        return element;
    }

    // Drops the buffer without disposing of the entries.
    void Free()
    {
        delete[] m_pData;
        m_pData = nullptr;
        m_iCount = m_iCapacity = 0;
    }

protected:
    T* m_pData;
    int m_iCount;
    int m_iCapacity;
    int m_iGrowBy;
};

// Element policies: what putting an element in and disposing of it mean.

// The list owns its elements outright.
template <class T>
struct KWANRC {
    static void OnInsert(T) {}
    static void Dispose(T element) { delete element; }
};

// Counted elements (KWRefCountClass): the list holds one reference each.
template <class T>
struct KWARC {
    static void OnInsert(T element) { KWRefCountClass::SafeAddRef(element); }
    static void Dispose(T element) { KWRefCountClass::SafeRelease(element); }
};

// Parent policies: whether an element put in learns the list's owner.

// Dummy parent type of lists without an owner.
struct KWADP {};

template <class T, class P = KWADP*>
struct KWANP {
    static void OnInsert(T, P) {}
};

// The element's owner back-pointer (not counted) is set to the list's owner.
template <class T, class P>
struct KWAP {
    static void OnInsert(T element, P parent)
    {
        if (element)
            element->SetOwner(parent);
    }
};

template <class T, class R, class P, class PP>
class KWAEX : public KWOArray<T, T> {
    typedef KWOArray<T, T> Base;

public:
    KWAEX() : m_pParent(nullptr) {}
    explicit KWAEX(P parent) : m_pParent(parent) {}
    virtual ~KWAEX() { RemoveAll(); }

    P GetParent() const { return m_pParent; }
    void SetParent(P parent) { m_pParent = parent; }

    // Appends, taking the element in by both policies; returns its position.
    int Add(T element)
    {
        const int index = Base::Add(element);
        TakeIn(element);
        return index;
    }

    // Stores element at index (growing as needed) and takes it in; the entry
    // it overwrites is not disposed of. Storing the entry already there
    // changes nothing (a counted element is not referenced twice).
    bool SetAtGrow(int index, T element)
    {
        if (index >= 0 && index < this->m_iCount && this->m_pData[index] == element)
            return true;
        if (!Base::SetAtGrow(index, element))
            return false;
        TakeIn(element);
        return true;
    }

    // Disposes of the entry at index; the later entries move down.
    bool RemoveAt(int index)
    {
        if (index < 0 || index >= this->m_iCount)
            return false;
        T element = Base::Detach(index);
        if (element)
            R::Dispose(element);
        return true;
    }

    // Disposes of every entry and frees the buffer.
    void RemoveAll()
    {
        // The list is emptied before any element goes, so that a disposal that
        // reaches back into the list finds it consistent.
        T* data = this->m_pData;
        const int count = this->m_iCount;
        this->m_pData = nullptr;
        this->m_iCount = this->m_iCapacity = 0;
        for (int i = 0; i < count; ++i) {
            if (data[i])
                R::Dispose(data[i]);
        }
        delete[] data;
    }

protected:
    void TakeIn(T element)
    {
        R::OnInsert(element);
        PP::OnInsert(element, m_pParent);
    }

    P m_pParent;
};

template <class T, class R, class P, class PP>
class KWAIP : public KWAEX<T, R, P, PP> {
public:
    KWAIP() {}
    explicit KWAIP(P parent) : KWAEX<T, R, P, PP>(parent) {}
};

template <class T, class R, class P, class PP>
class KWAINP : public KWAIP<T, R, P, PP> {
};

// Owning list of plain records (each with an int ID reached by GetID()).
template <class T>
class KWTemplateINPArray_NRP : public KWAINP<T, KWANRC<T>, KWADP*, KWANP<T, KWADP*>> {
public:
    // The first non-null record with that ID, or null.
    T FindByID(int id) const
    {
        const int i = FindPositionByID(id);
        return i >= 0 ? this->m_pData[i] : nullptr;
    }

    // Position of the first non-null record with that ID, or -1.
    int FindPositionByID(int id) const
    {
        for (int i = 0; i < this->m_iCount; ++i) {
            if (this->m_pData[i] && this->m_pData[i]->GetID() == id)
                return i;
        }
        return -1;
    }
};
