#pragma once
// The option word every transfer carries and the per-field meta flags stored in type trees. Their
// values are stored in files and passed between subsystems: never renumber them.

#include <cstdint>

// Options of one transfer (fixed for its lifetime). Bits not named here pass through untouched.
enum TransferOptions : uint32_t
{
    kNoTransferOptions = 0,
    // References are stored as (m_FileID, m_PathID) of the file and remapped through the persistent
    // manager; without it m_FileID holds the instance ID itself and m_PathID is 0.
    kFileReferences = 0x1,
    // The JSON kinds skip fields flagged kObjectNameFlag.
    kSkipNameFields = 0x2,
    // Type-tree build gives index -1 to nodes flagged kUnindexedFlag.
    kNoIndexForFlagged = 0x20,
    // Managed fields are transferred without their serialization callbacks.
    kSkipCallbacks = 0x80,
    // Set on every read of a serialized file.
    kReadingFromFile = 0x100,
    // Multi-byte values read are byte-swapped (the data was written big-endian).
    kSwapEndianess = 0x200,
    // Set when the current type tree of a class is built for the layout comparison.
    kBuildingCurrentTypeTree = 0x2000,
    // Classes leave out their links into the scene hierarchy (owner game object, parent, children).
    kSkipSceneLinks = 0x4000,
    // The data is read while loading: direct object pointers resolve among created objects only.
    kLoadingObjects = 0x800000,
    // The data comes from a built-in resource file.
    kBuiltinResourceData = 0x1000000,
};

// Meta flags of one field. Type-tree build adds the parent's flags (except kAnyChildAlignsFlag).
enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    kHideInEditorFlag = 0x1,
    kNotEditableFlag = 0x10,
    kStrongReferenceFlag = 0x40,
    kBoolInUInt8Flag = 0x100,
    kUnindexedFlag = 0x1000,
    kAlignAfterFlag = 0x4000,
    kAnyChildAlignsFlag = 0x8000,
    kObjectNameFlag = 0x80000,
    kCompactValueFlag = 0x200000,
    kBitMaskFlag = 0x400000,
    kNotAnimatableFlag = 0x800000,
    kHexInt64Flag = 0x1000000,
    kCharValueFlag = 0x2000000,
    kFixedBufferFlag = 0x8000000,
};
