// dll_main.cpp: the Windows DLL entry point of every tool module.
//
// The C++ runtime is linked into each module, and with it an emergency
// buffer for exceptions that it allocates from the process heap when the
// module is loaded. Nothing frees it, so every unload and reload of the
// plug-in would leave 19 KB behind in Layout's heap. When Layout unloads
// the module, the runtime's own hook for that releases it.
#include <windows.h>

namespace __gnu_cxx {
void __freeres() noexcept; // the C++ runtime's: frees its emergency exception buffer
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // A null `reserved` on detach means FreeLibrary; at the end of the
    // process the heap goes away anyway.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        __gnu_cxx::__freeres();
    return TRUE;
}
