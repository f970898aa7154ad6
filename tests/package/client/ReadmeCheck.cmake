# Included by ../ClientTest.cmake: the README's snippets of the library, made into one program
# (readme, see CMakeLists.txt) and run one after the other on one document, in.pdf of this folder
# (three pages, a field "Name", user password "user-password"), and what they wrote, read by the
# peers.

# The page lines pdftotext reads in in.pdf.
execute_process(COMMAND pdftotext -upw user-password "${QV_CLIENT_DIR}/in.pdf" - OUTPUT_VARIABLE qv_readme_text
  RESULT_VARIABLE rc)
string(REGEX MATCHALL "The README snippets page [0-9]" qv_readme_lines "${qv_readme_text}")
list(LENGTH qv_readme_lines n)
if(NOT rc EQUAL 0 OR NOT n EQUAL 3)
  message(FATAL_ERROR "pdftotext did not read the three pages of ${QV_CLIENT_DIR}/in.pdf")
endif()

# Fails with WHAT unless the condition given after it holds.
function(qv_readme_expect what)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "${QV_README_HOW}: ${what}\nThe client printed:\n${QV_README_OUT}")
  endif()
endfunction()

function(qv_check_readme program how)
  set(dir "${QV_WORK_DIR}/readme-${how}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${QV_CLIENT_DIR}/in.pdf" "${dir}/in.pdf")
  qv_run(openssl req -x509 -days 2 -sha256 -nodes -batch -newkey rsa:2048 -keyout "${dir}/signer.key"
    -out "${dir}/signer.crt" -subj "/CN=Ada Lovelace/O=Velquor Test")
  qv_run(openssl pkcs12 -export -inkey "${dir}/signer.key" -in "${dir}/signer.crt" -out "${dir}/signer.pfx"
    -passout pass:pfx-password)
  execute_process(COMMAND "${program}" WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  set(QV_README_HOW "${how}, README snippets")
  set(QV_README_OUT "${out}${err}")
  qv_readme_expect("the client failed (${rc})" rc EQUAL 0)

  # What the README says of pages out of range, unknown fields and a save without reload.
  foreach(line "pages 3" "bitmap out of range null 1" "text out of range: Invalid page number (4)"
      "unknown field: Field (No such field) does not exist" "pages after a save without reload 0" "after a save without reload: Bad Page object")
    string(FIND "${out}" "${line}\n" at)
    qv_readme_expect("expected \"${line}\"" at GREATER_EQUAL 0)
  endforeach()

  # page1.png: page 1 at 150 dpi, 612 x 792 points.
  file(READ "${dir}/page1.png" png HEX LIMIT 24)
  string(SUBSTRING "${png}" 32 8 w)
  string(SUBSTRING "${png}" 40 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  qv_readme_expect("page1.png is ${w}x${h} pixels, expected 1275x1650" w EQUAL 1275 AND h EQUAL 1650)

  # out.txt: the lines of pages 1 to 3 in UTF-16.
  file(STRINGS "${dir}/out.txt" saved ENCODING UTF-16LE)
  foreach(line IN LISTS qv_readme_lines)
    string(FIND "${saved}" "${line}" at)
    qv_readme_expect("out.txt lacks \"${line}\": ${saved}" at GREATER_EQUAL 0)
  endforeach()

  # filled.pdf: the value drawn into page 1, the field gone.
  execute_process(COMMAND pdftotext -upw user-password -f 1 -l 1 "${dir}/filled.pdf" - OUTPUT_VARIABLE filled)
  string(FIND "${filled}" "Ada Lovelace" at)
  qv_readme_expect("pdftotext finds no \"Ada Lovelace\" on page 1 of filled.pdf: ${filled}" at GREATER_EQUAL 0)
  execute_process(COMMAND qpdf --password=user-password --json --json-key=acroform "${dir}/filled.pdf"
    OUTPUT_VARIABLE form)
  string(FIND "${form}" "\"fullname\": \"Name\"" at)
  qv_readme_expect("filled.pdf still has the field Name" at LESS 0)

  # signed.pdf: one valid signature by Ada Lovelace.
  execute_process(COMMAND pdfsig -nocert -upw user-password "${dir}/signed.pdf" OUTPUT_VARIABLE sig ERROR_VARIABLE sig)
  string(FIND "${sig}" "Signature is Valid" valid)
  string(FIND "${sig}" "Ada Lovelace" signer)
  qv_readme_expect("pdfsig does not find signed.pdf signed: ${sig}" valid GREATER_EQUAL 0 AND signer GREATER_EQUAL 0)
  # The snippets run on any document: a one-page copy of in.pdf (same password, same field).
  set(one "${dir}-one-page")
  file(REMOVE_RECURSE "${one}")
  file(MAKE_DIRECTORY "${one}")
  qv_run(qpdf --password=user-password "${QV_CLIENT_DIR}/in.pdf" --pages . 1 -- "${one}/in.pdf")
  file(COPY_FILE "${dir}/signer.pfx" "${one}/signer.pfx")
  execute_process(COMMAND "${program}" WORKING_DIRECTORY "${one}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  set(QV_README_OUT "${out}${err}")
  string(FIND "${out}" "pages 1\n" at)
  qv_readme_expect("the client failed on a one-page document (${rc})" rc EQUAL 0 AND at GREATER_EQUAL 0)
  message(STATUS "${how}: the README snippets ran as written, and the peers read what they wrote")
endfunction()
