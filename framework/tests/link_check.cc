// Built from the whole framework library alone: it links only when the
// framework needs no console symbol.
int main() { return 0; }
