def main():
    n = 1000000
    a = [0] * (n + 1)
    total = 0
    for p in range(1, 21):
        for i in range(1, n + 1):
            a[i] = (i * p) % 1000
        for i in range(1, n + 1):
            total = total + a[i]
    print("result", total)


main()
