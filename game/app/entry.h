#pragma once

// The whole program: start-up, the scene sequence and shutdown. Returns 0.
int VarnockMain();
