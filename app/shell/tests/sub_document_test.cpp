// The sub-document factories: each kind makes its own sub-documents, a kind without a factory or
// an item of another kind gives none.
#include "shell/SubDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Carries nothing but its title, by which the test tells which factory made it and as which of its
// products.
class FakeSubDocument final : public ISubDocument
{
public:
    explicit FakeSubDocument(std::string title) : m_title(std::move(title)) {}
    GUID ItemId() const override { return GUID{}; }
    QWidget* Window() const override { return nullptr; }
    void Serialize(CArchive&) override {}
    std::string Title() const override { return m_title; }
    void Close() override {}

private:
    std::string m_title;
};

// Makes sub-documents named after its kind; refuses a null item.
class FakeFactory final : public ISubDocumentFactory
{
public:
    explicit FakeFactory(std::string kind) : m_kind(std::move(kind)) {}
    std::unique_ptr<ISubDocument> Create(IUnknown* item) override
    {
        if (item == nullptr)
            return nullptr;
        // The counter rises before it is read, so the first title ends in 1. It belongs to the
        // factory object, so two kinds count apart.
        return std::make_unique<FakeSubDocument>(m_kind + " " + std::to_string(++m_made));
    }

private:
    std::string m_kind;
    int m_made = 0;
};

TEST(SubDocumentFactories, EachKindMakesItsOwn)
{
    CSubDocumentFactories factories;
    // Both factories are locals registered by address: the test keeps them, and they have to
    // outlive the Create calls below.
    FakeFactory viewer("Viewer");
    FakeFactory design("Speaker Design");
    factories.Register(SubDocumentKind::Viewer, &viewer);
    factories.Register(SubDocumentKind::SpeakerDesign, &design);
    IUnknown* item = reinterpret_cast<IUnknown*>(0x10); // identity only; never called
    struct Case
    {
        SubDocumentKind kind;
        const char* title; // null: none made
    };
    const Case cases[] = {
        {SubDocumentKind::Viewer, "Viewer 1"},
        {SubDocumentKind::SpeakerDesign, "Speaker Design 1"},
        {SubDocumentKind::Viewer, "Viewer 2"},
        {SubDocumentKind::BoxCfg, nullptr},
        {SubDocumentKind::RoomDesign, nullptr},
    };
    // "Viewer 2" after "Speaker Design 1" shows that making a design left the viewer's count
    // alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const std::unique_ptr<ISubDocument> made = factories.Create(c.kind, item);
        if (c.title == nullptr) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr) << c.title;
        EXPECT_EQ(made->Title(), c.title);
    }
    // The kind still has its factory here, so it is the null item that gives none.
    EXPECT_EQ(factories.Create(SubDocumentKind::Viewer, nullptr), nullptr);
    // Registering null takes the factory out again: the kind then counts as unregistered, and even
    // a non-null item gives nothing.
    factories.Register(SubDocumentKind::Viewer, nullptr);
    EXPECT_FALSE(factories.IsRegistered(SubDocumentKind::Viewer));
    EXPECT_EQ(factories.Create(SubDocumentKind::Viewer, item), nullptr);
}

} // namespace
