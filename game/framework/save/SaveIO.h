#pragma once
// File helpers the save manager's sources share: whole-file reads into the load's buffer, staged
// writes through the save's file transaction, the live test of saved objects and the log lines.

#include <cstdint>
#include <string>
#include <vector>

namespace GameServices
{
class SaveFileTransaction;
}

namespace GameFramework
{
class SavedObject;

namespace SaveIO
{
// Reads a file whole; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);
// Reads a save file into the shared buffer (replaced by one of twice the size when too small);
// throws SaveDataError when the file is unreadable or larger than a save can be.
int32_t ReadIntoBuffer(const std::string& path, std::vector<uint8_t>& buffer);
// Writes the bytes to the transaction's temporary file for the final path.
void StageBytes(GameServices::SaveFileTransaction* transaction, const std::string& finalPath, const uint8_t* data, size_t size);
void StageText(GameServices::SaveFileTransaction* transaction, const std::string& finalPath, const std::string& text);
// Registered, not destroyed and its engine object alive.
bool IsLive(SavedObject* o);
void Log(const std::string& text);
void Error(const std::string& text);
} // namespace SaveIO
} // namespace GameFramework
