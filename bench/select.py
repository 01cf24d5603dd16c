def main():
    s = 0
    for i in range(1, 30000001):
        v = i % 10
        if v == 0:
            s = s + 1
        elif v == 1 or v == 2:
            s = s + 3
        elif 3 <= v <= 5:
            s = s + 5
        elif v >= 8:
            s = s + 7
        else:
            s = s - 2
    print("result", s)


main()
