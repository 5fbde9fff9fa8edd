var o = {x: 3, y: 2, z: 1}, s = 0, i = 0;
while (i != 10000000) { s = s + o.x; i = i + 1; }
print(s);
