#pragma once

// The combo box that chooses a data-model object (or a value of a fixed list), without its
// window: the entries and their objects, the refill that follows the collection's changes and
// keeps the selection, and the typed entry committed on Enter, Tab or loss of focus. The
// window (PelmComboBox.h) is a thin view over it.
#include "shell/DataModelEvents.h"
#include "tesk/AutoComboBox.h"

#include "com/Unknown.h"
#include "pelmo/BaseInterfaces.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "win/WinTypes.h"

#include <functional>
#include <vector>

// The notification the parent gets for committed text that matches no entry.
inline constexpr UINT kPelmComboNoMatch = 0x8105;
// The string of the microphones list's entry for no microphone (string 517).
inline constexpr char kNoMicCorrection[] = "No mic correction";

class CPelmCombo : public CAutoComboBox, private IDataModelListener
{
public:
    enum class Style { Simple, DropDown, DropDownList };
    // What the parent receives: a command notification (CBN_SELCHANGE) or a notify code
    // (kPelmComboNoMatch).
    struct Notification
    {
        enum Kind { Command, Notify } kind;
        UINT code;
    };

    explicit CPelmCombo(int typedEntry = 1, Style style = Style::DropDown);
    ~CPelmCombo() override;
    CPelmCombo(const CPelmCombo&) = delete;
    CPelmCombo& operator=(const CPelmCombo&) = delete;

    void SetParentHandler(std::function<void(const Notification&)> handler)
    {
        m_parent = std::move(handler);
    }
    Style GetStyle() const { return m_style; }
    // Added again, with no object, after every clear.
    void SetFixedEntry(const CString& text) { m_strFixedEntry = text; }

    // Each fill clears first. Data-model failures throw _com_error.
    void Clear();
    void SetCollection(_Collection* collection);
    void SetConfigs(IConfigs* configs);
    void SetMicrophones(IMicrophones* microphones, bool withNone);
    void SetCollectionFiltered(ISpeakerEQs* speakerEQs, IModel* model);
    void FillSignals(int maxLength, bool is96k);
    void FillAverages();

    // Selects the entry of the object (none selected, FALSE, when not listed); with no object a
    // microphones list selects its last entry ("No mic correction").
    BOOL SelectItem(IUnknown* object);
    BOOL GetSelectedConfig(com::ComPtr<IConfig>* config) const;
    BOOL GetSelectedItem(com::ComPtr<_Collectable>* item) const;
    BOOL GetSelectedSpeakerEQ(com::ComPtr<ISpeakerEQ>* speakerEQ) const;
    BOOL GetSelectedModel(com::ComPtr<IModel>* model) const;
    BOOL GetSelectedManufacturer(com::ComPtr<IManufacturer>* manufacturer) const;
    BOOL GetSelectedMicrophone(com::ComPtr<IMicrophone>* microphone) const;
    // The selected test signal's samples; null when nothing is selected or it has no resource.
    const float* GetSelectedSignal(int* count) const;
    // The object of entry n; null for an entry without one.
    IUnknown* EntryObject(int n) const;

    // The user's side, as the window reports it.
    void OnEditChange(const CString& text);
    void OnSelChange();
    void OnSetFocus() { m_bEdited = false; }
    void OnKillFocus();
    // Enter commits; Tab commits and answers the focus direction (2 next, 3 previous with
    // Shift); other keys answer 0.
    int OnEditKey(int key, bool shift);
    static constexpr int kKeyReturn = 13;
    static constexpr int kKeyTab = 9;

    bool HasEventConnection() const { return static_cast<bool>(m_spEventRoot); }

private:
    template <class Collection, class Item> BOOL Selected(com::ComPtr<Item>* out) const;
    void AddObject(const CString& name, IUnknown* object);
    void Connect(IUnknown* root);
    void Disconnect();
    void CommitTypedText();
    void Refill();
    void Send(Notification::Kind kind, UINT code) const
    {
        if (m_parent)
            m_parent({kind, code});
    }

    void OnCollectionChanged(IUnknown* root, IUnknown* collection, LONG type) override;
    void OnItemChanged(IUnknown* root, IUnknown* item, LONG type) override;
    void OnRootChanged(IUnknown*) override {}

    int m_nTypedEntry;
    Style m_style;
    CString m_strFixedEntry;
    com::ComPtr<IUnknown> m_spCollection;
    com::ComPtr<IUnknown> m_spFilter;
    com::ComPtr<IUnknown> m_spEventRoot;
    bool m_bWithNone = false;
    bool m_bSignals = false;
    bool m_bEdited = false;
    // The references the entries hold: the list narrowed while typing shows only some entries.
    std::vector<com::ComPtr<IUnknown>> m_objects;
    CDataModelEvents m_events;
    std::function<void(const Notification&)> m_parent;
};
