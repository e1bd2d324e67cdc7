// The operations every back end implements, declared once and included
// into each slot's namespace by backend.h (so, unlike other headers, it is
// meant to be included more than once).

// Opens the window and whatever the slot needs; false when it cannot.
bool Init(const Settings& settings);
void End();
// Shows the back buffer; it may leave alone whatever the damage leaves out.
// 0 done, nonzero failure (also every call once the window has closed).
int Present(const uint32_t* pixels, const FrameDamage& damage);
// Takes the input that arrived into the kit's input state; nonzero once the
// window has been closed.
int Pump();
void* Window();   // the window handle, null while there is none
void ShowMessageBox(const char* caption, const char* text);
uint32_t Tick();   // milliseconds, wrapping like the Windows tick count
void Sleep(uint32_t milliseconds);
// The scan code of the key that types a letter (virtual key 'A'-'Z') in the
// current keyboard layout; 0 when the US position holds.
int LetterScanCode(uint32_t virtualKey);
// How far the clock moves between two presents, as recordings note it.
uint32_t FrameMs();
bool OpensAudioDevice();
