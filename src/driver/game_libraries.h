// What the tool needs of the game client's two libraries.
#pragma once

namespace l2bi {

// Loaded by bare name from the client's system folder, the current directory.
constexpr wchar_t kEngineLibraryName[] = L"Engine.dll";
constexpr wchar_t kCoreLibraryName[] = L"Core.dll";

// FL2ReplayManager::PrepareLoad, a private member function taking nothing and returning
// int. It is never called: near its start it pushes the address of the protocol text.
constexpr char kPrepareLoadExport[] = "?PrepareLoad@FL2ReplayManager@@AAEHXZ";

}  // namespace l2bi
