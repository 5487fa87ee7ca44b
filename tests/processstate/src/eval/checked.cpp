// The evaluator's folder is read like every other.
int badInEvaluator = 0;
PROCESS int countedInEvaluator = 0;
