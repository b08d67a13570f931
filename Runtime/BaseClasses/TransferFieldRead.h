#pragma once
// Whether the field a transfer just visited was actually read. A converting read reports fields the
// stored data lacks (the member then keeps its value); every other transfer kind always reads or
// writes what it visits.

template<class TransferFunction>
bool WasLastFieldRead(const TransferFunction& transfer)
{
    if constexpr (requires { transfer.LastFieldFound(); })
        return transfer.LastFieldFound();
    else
        return true;
}
