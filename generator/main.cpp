// Placeholder until the dialogue lands.
int main() { return 0; }
