def main():
    a = "abcdefghijklmnopqrstuvwxyz"
    t = ""
    k = 0
    for c in range(1, 201):
        w = ""
        for j in range(1, 101):
            k = (k * 7 + c + j) % 26
            w = w + a[k:k + 1]
        t = t + w
    n = 20000
    hits = 0
    for _ in range(1, 151):
        for i in range(1, n - 1):
            if t[i - 1:i] < t[i:i + 1]:
                hits = hits + 1
            if t[i - 1:i + 2] == "rti":
                hits = hits + 100
    print("result", hits)


main()
