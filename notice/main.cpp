// The notice viewer. Until its window exists it ends at once without showing anything,
// which is also what it does when there is no notice to show.
int main() { return 0; }
