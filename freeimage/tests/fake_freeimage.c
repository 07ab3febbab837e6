/* A library that claims to be the imaging library but lacks functions. */
#ifdef FAKE_EXPORT_FIRST_ROWS
int FreeImage_IsTransparent(void* dib) { return 0; }
int FreeImage_HasBackgroundColor(void* dib) { return 0; }
#else
int fake_freeimage_nothing_here(void) { return 0; }
#endif
