// Built from whole libraries of the lower layers alone: it links only when
// they need no console symbol.
int main() { return 0; }
