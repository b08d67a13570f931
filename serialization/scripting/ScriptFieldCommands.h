#pragma once
// The handler tables of the script field transfer kinds (one filler per kind).

struct ManagedTransferTable;

void BuildBinaryReadTransferTable(ManagedTransferTable& table);
void BuildBinaryWriteTransferTable(ManagedTransferTable& table);
void BuildTypeTreeTransferTable(ManagedTransferTable& table);
void BuildRemapTransferTable(ManagedTransferTable& table);
void BuildConvertingReadTransferTable(ManagedTransferTable& table);
void BuildJsonReadHandlerTable(ManagedTransferTable& table);
void BuildJsonWriteHandlerTable(ManagedTransferTable& table);

