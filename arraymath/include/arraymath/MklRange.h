#pragma once

// One value of a range: which member is meaningful depends on the range type.
union MklRangeValue {
    int i;
    double d;
};

enum MklRangeType : int {
    MklIndexRange = 0,  // integer index range along one dimension
    MklValueRange = 1,  // doubles; never valid as an index
    MklIndexArray = 2,  // elements selected through an integer index array
    MklLinearRange = 3, // positions over all elements in column-major order
    MklAllRange = 4,    // every index of the dimension
};

// An arithmetic sequence start, start + inc, ..., end; 1-based when used as an index. Client
// code makes ranges through small types of its own derived from this class.
class CMklRange
{
    friend class CMklArrayBase;
    friend class CMklArray;
    friend class CMklSubArray;

public:
    CMklRange(const CMklRange& other) = default;
    CMklRange& operator=(const CMklRange& other) = default;
    ~CMklRange() = default;
    void Copy(const CMklRange& other) { *this = other; }

    MklRangeType GetType() const { return m_type; }
    MklRangeValue GetStart() const { return m_start; }
    MklRangeValue GetInc() const { return m_inc; }
    MklRangeValue GetEnd() const { return m_end; }
    int GetCount() const { return m_nCount; }

protected:
    CMklRange();
    explicit CMklRange(int i);
    CMklRange(int start, int inc, int end, MklRangeType type);
    CMklRange(double start, double inc, double end);

private:
    // 1 ... count with step 1; exact also for a count of 0.
    static CMklRange Extent(int count, MklRangeType type);
    // The same selection under another type.
    CMklRange Retyped(MklRangeType type) const;

    MklRangeValue m_start;
    MklRangeValue m_end;
    MklRangeValue m_inc;
    MklRangeType m_type;
    int m_nCount;
};
