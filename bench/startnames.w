sum 1 2
