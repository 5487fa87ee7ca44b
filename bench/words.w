s:,/100000#,"alpha beta gamma "
w:" "\s
#w
