/*
 * Wraps one argument so that callees see a single array pointer, whatever was passed. Numbers and
 * ranges are stored in m_array and a constructor's sub-array in m_view, while a CMklArray is only
 * pointed at and must outlive this object.
 */
#include "arraymath/MklVarargin.h"

MKL_IMPLEMENT_RUNTIME_CLASS(CMklVarargin, CMklObject)

CMklVarargin::CMklVarargin() : m_pArgument(&m_array) {}

CMklVarargin::CMklVarargin(DinTag) : m_pArgument(&CMklArrayBase::DIN) {}

CMklVarargin::CMklVarargin(double x) : m_pArgument(&m_array), m_array(x) {}

CMklVarargin::CMklVarargin(complexd z) : m_pArgument(&m_array), m_array(z) {}

CMklVarargin::CMklVarargin(const CMklArray& a) : m_pArgument(&a) {}

CMklVarargin::CMklVarargin(const CMklSubArray& v) : m_pArgument(&m_view), m_view(v)
{
    m_view.InitRHS();
}

CMklVarargin::CMklVarargin(const CMklRange& r) : m_pArgument(&m_array), m_array(r) {}

CMklVarargin::~CMklVarargin() = default;

CMklVarargin& CMklVarargin::operator=(const CMklArray& a)
{
    m_pArgument = &a;
    return *this;
}

CMklVarargin& CMklVarargin::operator=(const CMklSubArray& v)
{
    // Points at v itself, not at m_view, so v must stay alive.
    m_pArgument = &v;
    return *this;
}

void CMklVarargin::CopyTo(CMklArray& dest) const
{
    dest.Assign(m_pArgument, 1);
}
