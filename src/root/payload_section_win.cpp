// The payload section of the bare stub: a few bytes, far below the size that
// makes it a payload, so the stub alone reads the side configuration file.
// vexapack replaces the section's content.

__attribute__((section(".VEXA"), used)) const char payloadPlaceholder[4] = {'V', 'E', 'X', 'A'};
