#pragma once
// Lets the toolkit draw and run what workers ask of the user-interface
// thread while that thread waits for something itself (the splash's time,
// workers ending at shut-down), without the user's input: nothing can be
// clicked into the middle of the wait.

void PumpWithoutUserInput();
