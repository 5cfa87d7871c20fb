#pragma once

// The common body of the float and the double array: a growable buffer with an exact growth
// rule (the capacity grows by the grow step or to the size asked for, never by a heuristic),
// zero-filled growth and a counted archive record.
#include "mfc/Archive.h"

#include <algorithm>
#include <cstring>
#include <vector>

template <class T> class TNumberArray
{
public:
    TNumberArray() = default;
    TNumberArray(const TNumberArray&) = delete;
    TNumberArray& operator=(const TNumberArray&) = delete;
    virtual ~TNumberArray() { delete[] m_pData; }

    int GetSize() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    int GetCapacity() const { return m_nMaxSize; }
    int GetGrowBy() const { return m_nGrowBy; }
    T* GetData() const { return m_pData; }
    T* GetBuffer() const { return m_pData; }
    // The buffer never moves behind a caller's back: the buffer calls do nothing.
    int Lock(int flag) const { return flag; }
    void ReleaseBuffer() const {}

    T GetAt(int index) const { return m_pData[index]; }
    T operator[](int index) const { return m_pData[index]; }
    T& operator[](int index) { return ElementAt(index); }

    virtual void Serialize(CArchive& ar);
    virtual void SetSize(int newSize, int growBy = -1);
    virtual void RemoveAll() { SetSize(0); }
    virtual void SetAt(int index, T value) { m_pData[index] = value; }
    virtual T& ElementAt(int index) { return m_pData[index]; }
    virtual void SetAtGrow(int index, T value);
    virtual void InsertAt(int index, T value, int count = 1);
    virtual void RemoveAt(int index, int count = 1);

    void FreeExtra();
    int Add(T value)
    {
        const int index = m_nSize;
        SetAtGrow(index, value);
        return index;
    }
    void Fill(T start, T step);

protected:
    // Element copy shared by the float array's copy constructor and assignment.
    void CopyFrom(const TNumberArray& source);

    T* m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;
};

template <class T> void TNumberArray<T>::SetSize(int newSize, int growBy)
{
    if (growBy != -1)
        m_nGrowBy = growBy;
    if (newSize <= 0) {
        delete[] m_pData;
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
    } else if (m_pData == nullptr) {
        m_pData = new T[static_cast<std::size_t>(newSize)]();
        m_nSize = m_nMaxSize = newSize;
    } else if (newSize <= m_nMaxSize) {
        if (newSize > m_nSize)
            std::fill(m_pData + m_nSize, m_pData + newSize, T(0));
        m_nSize = newSize;
    } else {
        const long long grown = static_cast<long long>(m_nMaxSize) + std::max(m_nGrowBy, 0);
        const int newMax =
            static_cast<int>(std::min<long long>(std::max<long long>(newSize, grown), 0x7FFFFFFF));
        T* data = new T[static_cast<std::size_t>(newMax)];
        std::copy(m_pData, m_pData + m_nSize, data);
        std::fill(data + m_nSize, data + newSize, T(0));
        delete[] m_pData;
        m_pData = data;
        m_nSize = newSize;
        m_nMaxSize = newMax;
    }
}

template <class T> void TNumberArray<T>::FreeExtra()
{
    if (m_nSize == m_nMaxSize)
        return;
    T* data = nullptr;
    if (m_nSize > 0) {
        data = new T[static_cast<std::size_t>(m_nSize)];
        std::copy(m_pData, m_pData + m_nSize, data);
    }
    delete[] m_pData;
    m_pData = data;
    m_nMaxSize = m_nSize;
}

template <class T> void TNumberArray<T>::SetAtGrow(int index, T value)
{
    if (index >= m_nSize)
        SetSize(index + 1);
    SetAt(index, value);
}

template <class T> void TNumberArray<T>::InsertAt(int index, T value, int count)
{
    if (count <= 0)
        return;
    if (index < m_nSize) {
        const int oldSize = m_nSize;
        SetSize(m_nSize + count);
        std::memmove(m_pData + index + count, m_pData + index,
                     static_cast<std::size_t>(oldSize - index) * sizeof(T));
        std::fill(m_pData + index, m_pData + index + count, T(0));
    } else {
        SetSize(index + count);
    }
    std::fill(m_pData + index, m_pData + index + count, value);
}

template <class T> void TNumberArray<T>::RemoveAt(int index, int count)
{
    const int moved = m_nSize - (index + count);
    if (moved > 0)
        std::memmove(m_pData + index, m_pData + index + count,
                     static_cast<std::size_t>(moved) * sizeof(T));
    m_nSize -= count;
}

template <class T> void TNumberArray<T>::Fill(T start, T step)
{
    T value = start;
    for (int i = 0; i < m_nSize; ++i) {
        ElementAt(i) = value;
        value = static_cast<T>(value + step);
    }
}

template <class T> void TNumberArray<T>::CopyFrom(const TNumberArray& source)
{
    SetSize(source.m_nSize);
    if (source.m_nSize > 0)
        std::copy(source.m_pData, source.m_pData + source.m_nSize, m_pData);
}

namespace tesk_detail {
// Reads `count` little-endian values of `bytesEach` bytes into `out`, in pieces, so that the
// memory taken grows only with the data that is really there; a short record is endOfFile.
void ReadRecordValues(CArchive& ar, std::size_t count, std::size_t bytesEach,
                      std::vector<unsigned char>& out);
// The element count in front of a record: a negative count is a damaged record.
int ReadRecordCount(CArchive& ar);
} // namespace tesk_detail

template <class T> void TNumberArray<T>::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(m_nSize);
        for (int i = 0; i < m_nSize; ++i)
            ar << m_pData[i];
        return;
    }
    const int count = tesk_detail::ReadRecordCount(ar);
    std::vector<unsigned char> bytes;
    tesk_detail::ReadRecordValues(ar, static_cast<std::size_t>(count), sizeof(T), bytes);
    SetSize(count);
    if (count > 0)
        std::memcpy(m_pData, bytes.data(), bytes.size());
}
