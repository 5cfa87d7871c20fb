/*
 * Implements one output of a profile as a persistent object, together with the typed collection
 * that holds the outputs. Plain values sit in a Settings struct, while the links and data arrays
 * are held by owning pointers, so releasing the output releases them too. Save writes the output
 * to a stream and Load reads it back; links are stored as ids, which ResolveLinks turns into live
 * pointers again. Data and Data2 share one pair of helpers that are told which array to work on.
 */
#pragma once

// One output of a device configuration profile and the profile's collection of them. An output
// keeps its amplifier configuration, six filter sections, delay and gain, links to the speaker
// and the speaker correction it plays, and two filter data arrays with one column per way.
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/Bstr.h"
#include "com/SafeArray.h"

#include <array>
#include <memory>

// A string resource id. It is passed to CNamedCollection as a template argument, so it has to be a
// compile-time constant.
inline constexpr UINT IDS_BOXCFGSPKRS_NAME = 4286;
// The default names of a profile's four outputs, in their order.
inline constexpr UINT IDS_BOXCFGSPKR_FIRST_NAME = 3021;

// Lets unique_ptr own a SAFEARRAY, which must be freed by SafeArrayDestroy and not by delete.
// unique_ptr does not call the deleter for a null pointer.
struct SafeArrayDeleter
{
    // The result is dropped, and SafeArrayDestroy refuses an array that is still locked. End every
    // SafeArrayAccessData or SafeArrayLock before the owning pointer is reset.
    void operator()(SAFEARRAY* array) const noexcept { SafeArrayDestroy(array); }
};
using SafeArrayPtr = std::unique_ptr<SAFEARRAY, SafeArrayDeleter>;

// The number of ways of an output with this PQConfig: 1, 2, 3, 1 for single amp to subwoofer,
// 0 for any other value.
LONG ConfigChannelCount(LONG configId) noexcept;

// The collection names its item class as a template argument before that class is defined, so the
// name must be declared first.
class CBoxCfgSpkr;

// Adds only the typed members to CNamedCollection. Each one forwards to a base helper that
// produces the interface type asked for, so the collection logic stays in the template.
class CBoxCfgSpkrs final
    : public CNamedCollection<CBoxCfgSpkrs, IBoxCfgSpkrs, CBoxCfgSpkr, IDS_BOXCFGSPKRS_NAME, true>
{
public:
    HRESULT get_Item(LONG Index, IBoxCfgSpkr** pVal) override { return GetTypedItem(Index, pVal); }
    HRESULT get_Root(IProject** pVal) override { return GetTypedRoot(pVal); }
    HRESULT get_Parent(IBoxCfgBank** pVal) override { return GetTypedParent(pVal); }
    HRESULT Add(BSTR sName, IBoxCfgSpkr** pVal) override { return AddByName(sName, pVal); }
};

class CBoxCfgSpkr final : public CCollectableImpl<CBoxCfgSpkr, IBoxCfgSpkr>
{
public:
    // Read in the layout that CCorrection::GetVersion documents, this is content version 8,
    // readable by readers from version 4 on. Load gets the stored version as an argument and can
    // tell older streams by it.
    static DWORD GetVersion() { return 0x80040008; }

    // The plain values of an output, with their defaults.
    struct Settings
    {
        // A single amplifier has one way, so an output left at its defaults goes with data of one
        // column.
        LONG configId = PQ_SINGLEAMP;
        FLOAT delayMs = 0.0f;
        LONG mode = PQ_FM_DISABLE;
        // The empty braces set all six elements to 0; without an initialiser, they would be
        // indeterminate in a default-initialised object. Elements count from 0 to 5, whereas the
        // interface numbers the sections 1 to 6.
        std::array<LONG, 6> filterInvert{};
        std::array<LONG, 6> filterEnable{};
        std::array<LONG, 6> filterTweak{};
        std::array<LONG, 6> filterMode{};
        // All six values are written out because an initialiser list does not repeat its last
        // entry: {1000} would give 1000, 0, 0, 0, 0, 0.
        std::array<FLOAT, 6> filterFrequencyHi{1000, 1000, 1000, 1000, 1000, 1000};
        std::array<FLOAT, 6> filterSlopeHi{60, 60, 60, 60, 60, 60};
        std::array<FLOAT, 6> filterFrequencyLo{2000, 2000, 2000, 2000, 2000, 2000};
        std::array<FLOAT, 6> filterSlopeLo{60, 60, 60, 60, 60, 60};
        // The float nearest 1/sqrt(2).
        std::array<FLOAT, 6> filterQHi{0.70710677f, 0.70710677f, 0.70710677f,
                                       0.70710677f, 0.70710677f, 0.70710677f};
        std::array<FLOAT, 6> filterQLo{0.70710677f, 0.70710677f, 0.70710677f,
                                       0.70710677f, 0.70710677f, 0.70710677f};
        std::array<LONG, 6> filterMethodHi{};
        std::array<LONG, 6> filterMethodLo{};
        FLOAT lastCalcedDelay = 0.0f;
        FLOAT gaindB = 0.0f;
    };

    HRESULT get_Parent(IBoxCfgSpkrs** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override { return GetTypedRoot(pVal); }
    HRESULT get_Speaker(ISpeakerEQ** pVal) override;
    // The link is kept in m_pSpeaker, whose ComPtr holds a reference, so the speaker object
    // outlives its other users while this output still points to it.
    HRESULT put_Speaker(ISpeakerEQ* newVal) override;
    HRESULT get_Correction(ICorrection** pVal) override;
    HRESULT put_Correction(ICorrection* newVal) override;
    HRESULT get_DelayMs(FLOAT* pVal) override;
    HRESULT put_DelayMs(FLOAT newVal) override;
    HRESULT get_Mode(LONG* pVal) override;
    HRESULT put_Mode(LONG newVal) override;
    HRESULT get_FilterMode(SHORT nIndex, LONG* pVal) override;
    HRESULT put_FilterMode(SHORT nIndex, LONG newVal) override;
    HRESULT get_FilterFrequencyHi(SHORT nIndex, FLOAT* pVal) override;
    HRESULT put_FilterFrequencyHi(SHORT nIndex, FLOAT newVal) override;
    HRESULT get_FilterSlopeHi(SHORT nIndex, FLOAT* pVal) override;
    HRESULT put_FilterSlopeHi(SHORT nIndex, FLOAT newVal) override;
    HRESULT get_FilterFrequencyLo(SHORT nIndex, FLOAT* pVal) override;
    HRESULT put_FilterFrequencyLo(SHORT nIndex, FLOAT newVal) override;
    HRESULT get_FilterSlopeLo(SHORT nIndex, FLOAT* pVal) override;
    HRESULT put_FilterSlopeLo(SHORT nIndex, FLOAT newVal) override;
    HRESULT get_ConfigID(LONG* pVal) override;
    HRESULT put_ConfigID(LONG newVal) override;
    HRESULT get_FilterEnable(SHORT nIndex, LONG* pVal) override;
    HRESULT put_FilterEnable(SHORT nIndex, LONG newVal) override;
    HRESULT get_FilterTweak(SHORT nIndex, LONG* pVal) override;
    HRESULT put_FilterTweak(SHORT nIndex, LONG newVal) override;
    HRESULT get_FilterInvert(SHORT nIndex, LONG* pVal) override;
    HRESULT put_FilterInvert(SHORT nIndex, LONG newVal) override;
    HRESULT get_FilterMethodHi(SHORT nIndex, LONG* pVal) override;
    HRESULT put_FilterMethodHi(SHORT nIndex, LONG newVal) override;
    HRESULT get_FilterMethodLo(SHORT nIndex, LONG* pVal) override;
    HRESULT put_FilterMethodLo(SHORT nIndex, LONG newVal) override;
    HRESULT get_CorrectionName(BSTR* pVal) override;
    HRESULT put_CorrectionName(BSTR newVal) override;
    HRESULT get_SpeakerName(BSTR* pVal) override;
    HRESULT put_SpeakerName(BSTR newVal) override;
    HRESULT get_LastCalcedDelay(FLOAT* pVal) override;
    HRESULT put_LastCalcedDelay(FLOAT newVal) override;
    HRESULT get_FilterQHi(SHORT nIndex, FLOAT* pVal) override;
    HRESULT put_FilterQHi(SHORT nIndex, FLOAT newVal) override;
    HRESULT get_FilterQLo(SHORT nIndex, FLOAT* pVal) override;
    HRESULT put_FilterQLo(SHORT nIndex, FLOAT newVal) override;
    HRESULT get_GaindB(FLOAT* pVal) override;
    HRESULT put_GaindB(FLOAT newVal) override;
    HRESULT get_Data(VARIANT* pVal) override;
    HRESULT put_Data(VARIANT newVal) override;
    HRESULT get_Data2(VARIANT* pVal) override;
    HRESULT put_Data2(VARIANT newVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    // Must read the fields in exactly the order Save wrote them, as a stream carries no field
    // names. A field added to Save needs a higher content version, so that Load can skip it in
    // older streams.
    HRESULT Load(IStream* stream, DWORD version, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    // The speaker and the correction are the two links. The count and the positions that
    // GetDependentLink answers have to change together when a link is added.
    LONG DependentLinkCount() const override { return 2; }
    HRESULT GetDependentLink(LONG position, VARIANT* out) override;
    HRESULT FQName(BSTR* text) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // Holds only plain values, so a single assignment copies or resets them all. Anything that
    // owns memory or a reference is kept outside the struct.
    Settings m_settings;
    com::ComPtr<ISpeakerEQ> m_pSpeaker;
    com::ComPtr<ICorrection> m_pCorrection;
    com::ComBstr m_sCorrectionName;
    com::ComBstr m_sSpeakerName;
    // Null until an array is stored. As unique_ptr members, the two arrays also make the class
    // impossible to copy, so two outputs cannot own the same array.
    SafeArrayPtr m_pData;
    SafeArrayPtr m_pData2;

private:
    HRESULT GetArray(const SafeArrayPtr& array, VARIANT* out);
    // Takes the owning member by reference so that it can replace it; the same code thus serves
    // m_pData and m_pData2.
    HRESULT PutArray(SafeArrayPtr& array, const VARIANT& value);
    // Says which kind of link the ids describe. A correction lies below a speaker configuration,
    // which lies below a speaker, so locating one takes an id for each of the three levels.
    enum class StoredLink { None, Speaker, Correction };
    // Links again what the stream names, by id in the project; what cannot be found stays
    // empty.
    void ResolveLinks(StoredLink kind, BSTR speakerId, BSTR configId, BSTR correctionId);
};
