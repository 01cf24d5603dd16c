def main():
    r = ""
    for i in range(1, 200001):
        r = r + str(i)[:1]
    total = 0
    for i in range(0, len(r), 1000):
        total = total + ord(r[i])
    print("result", len(r) + total)


main()
