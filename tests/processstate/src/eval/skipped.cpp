// The evaluator keeps its state in its own structure: the check does not read this folder.
int uncheckedHere = 0;
