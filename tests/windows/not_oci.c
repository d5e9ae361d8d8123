/* A DLL that loads but exports no OCI function. */
__declspec(dllexport) int NotAnOciFunction(void) { return 0; }
