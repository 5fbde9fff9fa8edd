var s = 0, i = 0;
while (i != 1) { s = s + i; i = i + 1; }
print(s);
