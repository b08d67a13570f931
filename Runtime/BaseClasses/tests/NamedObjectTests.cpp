#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/tests/BaseClassesTestSupport.h"

namespace
{
// Records the fields a class transfers, in order.
struct RecordingTransfer
{
    struct Field
    {
        std::string name;
        uint32_t metaFlags;
        std::string value;
    };
    std::vector<Field> fields;

    void Transfer(SharedConstantString& s, const char* name, uint32_t metaFlags)
    {
        fields.push_back(Field{name, metaFlags, s.c_str()});
    }
};
} // namespace

TEST(NamedObject, StartsWithTheCommonEmptyName)
{
    TestTextAsset* a = ProduceTest<TestTextAsset>();
    ASSERT_NE(a->GetName(), nullptr);
    EXPECT_STREQ(a->GetName(), "");
    EXPECT_TRUE(a->GetNameString().IsCommon());
    DeleteObject(a);
}

TEST(NamedObject, SetName)
{
    TestTextAsset* a = ProduceTest<TestTextAsset>();

    a->SetName("Wobbly Frog");
    EXPECT_STREQ(a->GetName(), "Wobbly Frog");
    EXPECT_FALSE(a->GetNameString().IsCommon());
    EXPECT_EQ(a->GetNameString().GetRefCount(), 1);

    // The same text again keeps the very same handle.
    const char* before = a->GetNameString().c_str();
    std::string copy = "Wobbly Frog";
    a->SetName(copy.c_str());
    EXPECT_EQ(a->GetNameString().c_str(), before);

    // Common names are shared without allocation; "" is the common empty name.
    a->SetName("Base");
    EXPECT_STREQ(a->GetName(), "Base");
    EXPECT_TRUE(a->GetNameString().IsCommon());
    a->SetName("");
    EXPECT_TRUE(a->GetNameString().IsCommon());
    EXPECT_STREQ(a->GetName(), "");
    a->SetName(nullptr);
    EXPECT_STREQ(a->GetName(), "");

    a->SetNameFromLoad("loaded name", 6);
    EXPECT_STREQ(a->GetName(), "loaded");
    DeleteObject(a);
}

TEST(NamedObject, TransferWritesTheNameAfterTheObjectPart)
{
    TestTextAsset* a = ProduceTest<TestTextAsset>();
    a->SetName("abc");
    RecordingTransfer transfer;
    a->NamedObject::Transfer(transfer);
    ASSERT_EQ(transfer.fields.size(), 1u);
    EXPECT_EQ(transfer.fields[0].name, "m_Name");
    EXPECT_EQ(transfer.fields[0].metaFlags, 0x80001u);
    EXPECT_EQ(transfer.fields[0].value, "abc");

    // The manager bases transfer only their (empty) Object part.
    TestTimeManager* m = ProduceTest<TestTimeManager>();
    RecordingTransfer managerTransfer;
    m->GlobalGameManager::Transfer(managerTransfer);
    EXPECT_TRUE(managerTransfer.fields.empty());
    DeleteObject(a);
    DeleteObject(m);
}
