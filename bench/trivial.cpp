// SPDX-License-Identifier: MIT
// The baseline: a C++ program that starts and ends.
int main() { return 0; }
