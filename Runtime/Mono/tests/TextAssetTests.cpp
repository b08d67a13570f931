// Text assets in files: the stored form of a text asset and of a shader program source, which is
// stored exactly like one.

#include <gtest/gtest.h>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
template<class T>
T* ProduceText(const char* name, const char* text)
{
    T* asset = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    asset->SetName(name);
    asset->SetScript(text);
    return asset;
}
} // namespace

TEST(TextAssets, ASourceProgramIsStoredExactlyLikeATextAssetAndKeepsItsOwnTextEmpty)
{
    RegisterObjectTransfer<TextAsset>();
    RegisterObjectTransfer<SourceProgram>();
    TextAsset* text = ProduceText<TextAsset>("Program", "void main() {}\n");
    SourceProgram* source = ProduceText<SourceProgram>("Program", "void main() {}\n");
    dynamic_array<uint8_t> textBytes(kMemTempAlloc), sourceBytes(kMemTempAlloc);
    WriteObjectToMemory(*text, textBytes, 0);
    WriteObjectToMemory(*source, sourceBytes, 0);
    EXPECT_EQ(std::vector<uint8_t>(textBytes.begin(), textBytes.end()), std::vector<uint8_t>(sourceBytes.begin(), sourceBytes.end()));
    // Padded to a multiple of four after the text.
    EXPECT_EQ(0u, sourceBytes.size() % 4);

    SourceProgram* loaded = ProduceText<SourceProgram>("", "");
    ASSERT_TRUE(ReadObjectFromMemory(*loaded, textBytes, 0));
    EXPECT_STREQ("Program", loaded->GetName());
    EXPECT_EQ("void main() {}\n", loaded->GetScript());
    EXPECT_TRUE(loaded->GetProcessedSource().empty());
    for (Object* o : {static_cast<Object*>(text), static_cast<Object*>(source), static_cast<Object*>(loaded)})
        DeleteObject(o);
}
