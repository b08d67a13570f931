#pragma once
// The handle a client of the asynchronous upload manager keeps for one queued upload: the pooled
// command record and the generation it had when queued. The upload is complete once the record's
// generation moved on; a fence without a record counts as complete.

#include <cstdint>

struct AsyncUploadCommand;

struct AsyncUploadFence
{
    AsyncUploadCommand* command = nullptr;
    uint32_t generation = 0;
};
